#!/bin/sh
# Each program in BIN, run (under EMULATOR, where one is given) on a known
# input, gives the known bytes: for a build installed, a package unpacked
# and a package installed alike.
#   programs.sh BIN [EMULATOR...]
set -eu
bin=$1
shift
emulator="$*"
is() { [ "$1" = "$2" ] || { echo "programs: $3 gave '$1', not '$2'" >&2; exit 1; }; }
# A line mode: what each gives of INPUT, its NULs shown as |, its newlines
# as / and its TABs as >, and then its status.
each() {		# each INPUT WANT PROGRAM ARGS...
	in=$1 want=$2
	shift 2
	is "$(printf "$in" | { s=0; $emulator "$bin/$@" 2>/dev/null || s=$?; printf ' %s' $s; } | tr '\000\n\t' '|/>')" \
		"$want" "$1 $2"
}
is "$("$@" "$bin/urldecode" -b -e '+%24HOME%3B+')" '\$HOME\;' urldecode
# Runs of bytes before a '%' are taken a word at a time, in either byte order.
is "$("$@" "$bin/urldecode" '%41bcdefghijklmnop%42+%zz')" 'AbcdefghijklmnopB S' "urldecode, a long run"
is "$("$@" "$bin/urlencode" -r 'a b')" a%20b urlencode
# A value after "--" is a value, whatever it reads, never an option.
for v in -l -z -- -v; do
	is "$("$@" "$bin/urlencode" -- "$v")$("$@" "$bin/htmlescape" -- "$v")$("$@" "$bin/jsonquote" -- "$v")$("$@" \
		"$bin/urlparse" -b http://h/ -- "$v")$("$@" "$bin/b64" -- "$v" | "$@" "$bin/b64" -d)" "$v$v\"$v\"http://h/$v$v" "-- $v"
done
is "$(echo 3 1 0 0 4 | "$@" "$bin/shares")" '37.50 12.50 0.00 0.00 50.00 8' shares
is "$("$@" "$bin/urlparse" -b http://a/b/c '../D?q')" 'http://a/D?q' urlparse
is "$("$@" "$bin/urlparse" -g hostname 'http://0x7f.1/')" 127.0.0.1 "urlparse -g"
is "$("$@" "$bin/htmlescape" '<&>')$("$@" "$bin/jsonquote" 'a"')" '&lt;&amp;&gt;"a\""' "htmlescape, jsonquote"
is "$("$@" "$bin/setcookie" -s a 'b c')" 'Set-Cookie: a=b%20c; Secure' setcookie
is "$(echo '{"a": [1, "x"]}' | "$@" "$bin/jsonparse" -g /a)" '[1,"x"]' jsonparse
is "$(printf 'key\n' | "$@" "$bin/hmac" -K /dev/stdin 'The quick brown fox jumps over the lazy dog')" \
	f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8 hmac
# Exactly CONTENT_LENGTH bytes of the body, where it is set.
is "$(printf 'Hello, World!EXTRA' | CONTENT_LENGTH=13 HTTP_X_GITLAB_TOKEN=s3cret "$@" "$bin/hookverify" -S gitlab -K /dev/fd/3 3<<KEY
s3cret
KEY
)" 'Hello, World!' hookverify
# The token is the secret, which no command line may hold.
is "$(printf x | { "$@" "$bin/hookverify" -S gitlab -K /dev/null -H 'X-Gitlab-Token: s3cret' 2>&1 || echo " $?"; })" \
	'hookverify: -H: X-Gitlab-Token is the secret itself: pass it in HTTP_X_GITLAB_TOKEN
 1' "hookverify -H"
t=$("$@" "$bin/jwtoken" -s -a HS256 -K /dev/fd/3 '{ "sub": "a" }' 3<<KEY
0123456789abcdef0123456789abcdef
KEY
)
is "$t $("$@" "$bin/jwtoken" -a HS256 -K /dev/fd/3 "$t" 3<<KEY
0123456789abcdef0123456789abcdef
KEY
)" 'eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJhIn0.YTr6qPF-N-Bo-UZqK7Hz8gvEwXiRoDS1Hw2fNFD_Ri4 {"sub":"a"}' jwtoken
# A token is signed only where it would be read: exp a NumericDate.
is "$("$@" "$bin/jwtoken" -s -a HS256 -K /dev/fd/3 '{"exp":"2000000000"}' 3<<KEY 2>&1 || echo " $?"
0123456789abcdef0123456789abcdef
KEY
)" 'jwtoken: exp is not a date in seconds, digits with or without a fraction
 1' "jwtoken -s, a string exp"
is "$("$@" "$bin/b64" -d -u aGVsbG8_)$("$@" "$bin/b64" 'hello?')" 'hello?aGVsbG8/' b64
is "$("$@" "$bin/randtoken" -u -n 33 | tr -d 'A-Za-z0-9_-' | wc -c)$("$@" "$bin/randtoken" | wc -c)" 064 randtoken
# Each record one input: a good one, a refused one (an empty record in
# its place, and status 1), a last one with no separator.
each 'a b\nx\000y\nc' 'a+b//c/ 1' urlencode -l
# Records past the sixteen bytes that the loop reads at once: a NUL and
# the newline in the same sixteen, then one whose newline is in the last.
each 'aaaaaaaaaaaaaaaaaaaa\000b\nccccccccccccccccccccccccc\nd' '/ccccccccccccccccccccccccc/d/ 1' urlencode -l
each '<a>\000b\nc' '&lt;a&gt;|b/c| 0' htmlescape -z
each '\377\nq"' '/"q\""/ 1' jsonquote -l
each 'http://a/b\nhttp://[x\n/r?q' 'a>/b//c>/r/ 1' urlparse -l -b http://c/ -g host -g pathname
# A null and a pointer that names nothing are empty fields, as jq's @tsv
# gives them; with -M, a pointer that names nothing fails its record.
each '{"a":1,"b":"x\\ty"}\n[\n{"a":[2],"b":null}\n{"b":2}' '1>x\ty//[2]>/>2/ 1' jsonparse -l -g /a -g /b
each '{"a":1}\n{"b":2}' '1// 1' jsonparse -l -M -g /a
# Records of one shape, checked against the one before, whatever their
# scalars: an escape, another kind, a container, an exponent, bad UTF-8, a
# blank, bytes after the value; a noncharacter where the text is strict.
each '{"a":1,"b":"x"}\n{"a":"y\\tz","b":true}\n{"a":{"c":1},"b":2}\n{"a":1e5,"b":null}\n{"a":1,"b":"\377"}\n{"a":1, "b":"x"}\n{"a":2,"b":"w"}\n{"a":-0,"b":"x"}x' \
	'1>x/y\tz>true/{"c":1}>2/1e5>//1>x/2>w// 1' jsonparse -l -g /a -g /b
each '{"a":"x"}\n{"a":"\357\267\220"}\n{"a":"y"}' 'x//y/ 1' jsonparse -s -l -g /a
# A long record's message is cut in what it quotes, never in its reason;
# a long argument's too, past the 4 KiB that a message's line may take.
is "$(printf 'http://%s[\n' "$(printf '%02000d' 0)" | "$@" "$bin/urlparse" -l 2>&1 >/dev/null | sed 's/.*0\.\.\.:/...:/')" \
	'...: domain-to-ASCII (a forbidden domain code point, or none at all)' "urlparse -l, a long URL's message"
is "$("$@" "$bin/urlparse" -- "http://[$(printf '%05000d' 0)" 2>&1 | sed 's/.*0\.\.\.:/...:/')" \
	'...: IPv6-unclosed' "urlparse, a long URL's message"
# A long segment after a short one is moved into the path, not copied;
# a URL that takes more than its line mode's memory to take apart fails
# its record alone.
is "$(printf 'http://h/a/%s\n' "$(printf '%05000d' 0 | tr 0 '<')" | "$@" "$bin/urlparse" -l -g pathname)" \
	"/a/$(printf '%05000d' 0 | sed 's/0/%3C/g')" "urlparse -l, a long segment"
ff=$(printf '%0180000d' 0 | tr 0 '\377')
is "$(printf 'http://h/%s\n/x\n' "$ff" | "$@" "$bin/urlparse" -l -b http://c/ -g pathname 2>/dev/null | tr '\n' /)" \
	'//x/' "urlparse -l, a URL too long to take apart"
is "$(printf 'http://h/%s\n' "$ff" | "$@" "$bin/urlparse" -l 2>&1 >/dev/null | sed 's/.*\.\.\.:/...:/')" \
	'...: too-long' "urlparse -l, a URL too long to take apart: its message"
# What no pointer asks for is read as strictly, the quick way or the
# reader's, and a refusal there names where it is; a reason that led to a
# quote is counted without its comma.
is "$(printf '{"a":1,"b":{"c":[1,"\\ud800"]}}\n{"a":2,"b":{"C":1,"c":2}}\n{"a":3,"b":[01]}\n{"a":4,"b":[1,"\001"]}' |
	"$@" "$bin/jsonparse" -s -l -g /a 2>&1 >/dev/null)" \
	'jsonparse: record 1: byte offset 20 (/b/c/1): a high surrogate not followed by a low one
jsonparse: record 2: byte offset 18 (/b): a name equal to another under case folding, "c"
jsonparse: record 3: byte offset 13 (/b/0): a number with a leading zero
jsonparse: record 4: byte offset 15 (/b/1): a control byte 0x01 in a string
jsonparse: 4 of 4 records refused: 1 a high surrogate not followed by a low one, 1 a name equal to another under case folding, 1 a number with a leading zero, 1 a control byte 0x01 in a string' \
	"jsonparse -l, refusals in what nothing asks for"
# Every record counted: the refused ones by their reason, at the end.
is "$(printf '{"a":1,"a":2}\n{"a":"\377"}\n{"b":1,"b":1}\n{}' | "$@" "$bin/jsonparse" -l -g /a 2>&1 >/dev/null | tail -n 1)" \
	'jsonparse: 3 of 4 records refused: 2 duplicate name, 1 not UTF-8' "jsonparse -l, the count"
# The last of curl's heads, a field's lines joined, and one field's value
# by its grammar; a structured field's numbers and dates on every host.
is "$(printf 'HTTP/1.1 100 Continue\r\n\r\nHTTP/2 404 \r\nX-A: 1\r\nx-a: 2\r\n\r\nbody' | "$@" "$bin/httphead")$(printf \
	'HTTP/1.1 200 OK\nX-A: 1\nx-a: 2\n\n' | "$@" "$bin/httphead" -g X-A)" '4041, 2' httphead
is "$("$@" "$bin/httphead" -t sf-dict -- 'a=-0.50, b=@-62135596800;x=:/+Ah:, c=(1 ?0)')" \
	'a=-0.5, b=@-62135596800;x=:/+Ah:, c=(1 ?0)' "httphead -t sf-dict"
each 'Sun, 06 Nov 1994 08:49:37 GMT\nSunday, 06-Nov-94 08:49:37 GMT\nSun Nov  6 08:49:37 1994\n6 Nov 1994' \
	'784111777/784111777/784111777// 1' httphead -t date -n 1700000000 -l
# One-time passwords: RFC 6238's first TOTP, its code checked a step
# later and refused two steps later, and HOTP from an otpauth URI.
is "$("$@" "$bin/otp" -d 8 -t 59 -K /dev/fd/3 3<<KEY
GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ
KEY
)" 94287082 otp
is "$(for t in 89 119; do "$@" "$bin/otp" -d 8 -t $t -c 94287082 -K /dev/fd/3 3<<KEY && printf y || printf n
GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ
KEY
done)" yn "otp -c"
is "$("$@" "$bin/otp" -K /dev/fd/3 3<<KEY
otpauth://hotp/ACME:ann?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=ACME&counter=9
KEY
)" 520489 "otp, an otpauth URI"
# Signatures: RFC 8032's first Ed25519 test, SendGrid's own P-256 example,
# and that body with a CRLF after it, which must fail. A cross build's
# programs run where the target's libsodium and nettle may be missing.
sg='{"category":"example_payload","event":"test_event","message_id":"message_id"}'
ed() {
	"$@" "$bin/sigverify" -a ed25519 -K /dev/fd/3 -s \
		e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b \
		-- "$m" 3<<KEY
d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a
KEY
}
p256() {
	"$@" "$bin/sigverify" -a p256 -f base64 -K /dev/fd/3 -s \
		MEUCIQCtIHJeH93Y+qpYeWrySphQgpNGNr/U+UyUlBkU6n7RAwIgJTz2C+8a8xonZGi6BpSzoQsbVRamr2nlxFDWYNH2j/0= -- "$m" 3<<KEY
MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEEDr2LjtURuePQzplybdC+u4CwrqDqBaWjcMMsTbhdbcwHBcepxo7yAQGhHPTnlvFYPAZFceEu/1FwCM/QmGUhA==
KEY
}
m=
case $(ed "$@" 2>&1) in
*"cannot be loaded"*) echo "programs: sigverify's libraries are not here: its rows skipped" ;;
*)
	is "$(for m in '' x; do ed "$@" && printf y || printf n; done
		crlf=$(printf '\r\nx')
		for m in "1588788367$sg" "1588788367$sg${crlf%x}"; do p256 "$@" && printf y || printf n; done)" ynyn sigverify
	# JSON Web Tokens signed by Node's crypto: EdDSA under RFC 8032's
	# first key, ES256 under a key of its own; the last byte changed.
	ed=eyJhbGciOiJFZERTQSIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJhbm4iLCJleHAiOjQxMDI0NDQ4MDB9.awp1-AgoHsuHMpmKXvZDjg60Ipo_2dZAIy8Y_7hne7Kbc7C3N7_rA8hnavvkQvM4D9qiC03hg3z7GhD21EbCAQ
	es=eyJhbGciOiJFUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiJhbm4iLCJleHAiOjQxMDI0NDQ4MDB9.Jj5pLfFPErWqTCn6Ix-QCwAJdSRETLi4QOxeZmKTkgQY2pWb96BHNCTzxsYhBGDmgSzlZXGX0TWEtFippkbiSg
	is "$(for t in "$ed" "${ed%?}A"; do "$@" "$bin/jwtoken" -a EdDSA -f hex -K /dev/fd/3 -- "$t" 3<<KEY 2>/dev/null || printf n
d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a
KEY
	done; for t in "$es" "${es%?}A"; do "$@" "$bin/jwtoken" -a ES256 -f base64 -K /dev/fd/3 -- "$t" 3<<KEY 2>/dev/null || printf n
MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEFsTGdPGZ1xcUl6khrk44o9+HLtjg3+WS3stWw82xMvOolQoVYOY+NrlMJ7XFYDGIO3EuTanWUE/HDcZXh1s5eA==
KEY
	done)" '{"sub":"ann","exp":4102444800}n{"sub":"ann","exp":4102444800}n' "jwtoken, EdDSA and ES256"
	;;
esac
