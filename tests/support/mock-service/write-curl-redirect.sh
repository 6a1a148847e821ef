#!/bin/sh
# Writes BIN_DIR/curl: a wrapper that sends requests for FROM_ORIGIN to TO_ORIGIN and leaves
# every other argument alone, then runs the real curl. Placed first on PATH inside an emulated
# distribution, it lets the desktop's unchanged download scripts fetch from the mock service.
#
#   write-curl-redirect.sh BIN_DIR FROM_ORIGIN TO_ORIGIN [REAL_CURL]
#   write-curl-redirect.sh bin https://nodejs.org http://127.0.0.1:40123
#
# An argument is rewritten when it is FROM_ORIGIN itself or FROM_ORIGIN followed by "/", "?"
# or "#", so https://nodejs.org.example stays as it is. REAL_CURL defaults to /usr/bin/curl.
set -eu

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
    echo "usage: $0 BIN_DIR FROM_ORIGIN TO_ORIGIN [REAL_CURL]" >&2
    exit 2
fi
bin_dir=$1
real_curl=${4:-/usr/bin/curl}

# The values go into the wrapper between single quotes.
quote() {
    printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

mkdir -p "$bin_dir"
wrapper="$bin_dir/curl"
temporary="$wrapper.$$.tmp"
{
    echo '#!/bin/sh'
    echo '# Written by write-curl-redirect.sh: rewrites one origin, then runs the real curl.'
    echo "from=$(quote "$2")"
    echo "to=$(quote "$3")"
    echo "real=$(quote "$real_curl")"
    cat <<'BODY'
for argument do
    shift
    case $argument in
        "$from" | "$from"/* | "$from"\?* | "$from"\#*) argument=$to${argument#"$from"} ;;
    esac
    set -- "$@" "$argument"
done
exec "$real" "$@"
BODY
} > "$temporary"
chmod 755 "$temporary"
mv -f "$temporary" "$wrapper"
