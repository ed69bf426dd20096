# Writes the site's service worker: run with -P after the site's files are in place, with
# SITE (the folder) and TEMPLATE set. Its version is a hash of every file it caches, so that
# a new build replaces what browsers keep.
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files service-worker.js)
list(SORT files)
set(hashes "")
set(names "\"./\"")
foreach(name ${files})
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND hashes "${name} ${hash}\n")
  string(APPEND names ", \"${name}\"")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 KESTRUN_SITE_VERSION)
set(KESTRUN_SITE_FILES ${names})
configure_file(${TEMPLATE} ${SITE}/service-worker.js @ONLY)
