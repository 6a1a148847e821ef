#!/bin/sh
# Builds a small double of one Node.js release as the release site lays it out:
#   DIR/vVERSION/node-vVERSION-linux-x64.tar.gz   holding node-vVERSION-linux-x64/bin/node
#                                                 (a wrapper around the machine's own node)
#                                                 and a README.md
#   DIR/vVERSION/SHASUMS256.txt                    "<sha256>  <file name>" lines, sorted by
#                                                 name, with the site's other archives listed
# With --bad-sum the archive's line carries a digest that does not match it.
#
#   make-node-release.sh DIR VERSION [--bad-sum]
set -eu

usage() {
    echo "usage: $0 DIR VERSION [--bad-sum]" >&2
    exit 2
}

[ $# -ge 2 ] && [ $# -le 3 ] || usage
dir=$1
version=$2
bad_sum=false
if [ $# -eq 3 ]; then
    [ "$3" = "--bad-sum" ] || usage
    bad_sum=true
fi
case $version in
    '' | *[!0-9.]* | .* | *. | *..*) echo "$0: not a version: $version" >&2; exit 2 ;;
esac

name="node-v$version-linux-x64"
release="$dir/v$version"
mkdir -p "$release"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

mkdir -p "$staging/$name/bin"
cat > "$staging/$name/bin/node" <<'WRAPPER'
#!/bin/sh
exec /usr/bin/node "$@"
WRAPPER
chmod 755 "$staging/$name/bin/node"
printf 'Node.js %s for tests: bin/node runs /usr/bin/node.\n' "$version" > "$staging/$name/README.md"
tar -C "$staging" -czf "$release/$name.tar.gz" "$name"

digest() {
    sha256sum | cut -d ' ' -f 1
}

archive_sum=$(digest < "$release/$name.tar.gz")
if $bad_sum; then
    archive_sum=$(printf 'not %s\n' "$name" | digest)
fi
{
    printf '%s  %s\n' "$archive_sum" "$name.tar.gz"
    # The site lists many more files; their digests here are made up and their files absent.
    for other in "node-v$version-darwin-arm64.tar.gz" "node-v$version-linux-arm64.tar.xz" \
                 "node-v$version-linux-x64.tar.xz" "node-v$version-win-x64.zip" \
                 "node-v$version.tar.gz"; do
        printf '%s  %s\n' "$(printf '%s\n' "$other" | digest)" "$other"
    done
} | LC_ALL=C sort -k 2 > "$release/SHASUMS256.txt"
