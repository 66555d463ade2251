# Fetching Debian source packages with a private apt configuration that only knows the source
# suite: the machine's own apt configuration stays untouched. The mirror is the one the machine
# already uses. Sourced by the build scripts:
#   debian_source_setup CACHE_ROOT SUITE   once, before fetching
#   debian_source_fetch PACKAGE FOLDER     unpacks the newest fetchable version into FOLDER/src

debian_source_setup() {
  local cache_root="$1" suite="$2" mirror
  mirror=$(grep -h -E '^\s*URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -n1 || true)
  if [[ -z "$mirror" ]]; then
    mirror=$(grep -h -E '^\s*deb\s' /etc/apt/sources.list 2>/dev/null | grep -v security | awk '{print $2}' | head -n1 || true)
  fi
  if [[ -z "$mirror" ]]; then
    echo "debian-source: no Debian mirror found in the machine's apt sources" >&2
    return 1
  fi
  local apt_dir="$cache_root/apt-$suite"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/parts" "$apt_dir/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $suite main" > "$apt_dir/sources.list"
  apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/parts"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache::Archives=$apt_dir/archives"
    -o "APT::Sandbox::User=root"
  )
  apt-get -qq "${apt_options[@]}" update >&2
}

debian_source_fetch() {
  local package="$1" folder="$2" package_version
  echo "debian-source: fetching the $package source package" >&2
  mkdir -p "$folder"
  # The mirror may not carry the newest upload yet: older versions of the suite do as well.
  for package_version in $(apt-cache "${apt_options[@]}" showsrc "$package" | sed -n 's/^Version: //p' | sort -r -V); do
    if (cd "$folder" && apt-get -qq "${apt_options[@]}" source --download-only "$package=$package_version" >&2); then
      (cd "$folder" && dpkg-source --no-check -x "$(ls ./*.dsc | head -n1)" src >&2)
      return 0
    fi
    rm -f "$folder"/*
  done
  echo "debian-source: no $package source package could be fetched" >&2
  return 1
}
