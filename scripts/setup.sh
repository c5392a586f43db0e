# Shared by scripts/run and scripts/test: make sure the Debian packages named in
# the arguments are installed, installing them with apt-get when we may.
varilume_require_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Two set-ups at once (a test run and a package build) wait for each other's
  # lock instead of failing.
  apt-get -o DPkg::Lock::Timeout=900 update -q || exit 1
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}" || exit 1
}
