# Writes the built-in trust anchor table: every root certificate of ROOTS_DIR (Debian's copy of
# the Mozilla root list), in file-name order, as PEM text, with the package version it came from.
# Run as: cmake -DROOTS_DIR=<dir> -DOUT=<file.cpp> -P generate_trust_anchors.cmake
file(GLOB roots ${ROOTS_DIR}/*.crt)
list(SORT roots)
list(LENGTH roots count)
if(count EQUAL 0)
  message(FATAL_ERROR "no root certificates in ${ROOTS_DIR}")
endif()

set(version "unknown")
execute_process(COMMAND dpkg-query -W -f=\${Version} ca-certificates
  OUTPUT_VARIABLE found RESULT_VARIABLE failed ERROR_QUIET)
if(NOT failed AND found)
  set(version "${found}")
endif()

set(text "// Generated at build time by src/siteinfo/generate_trust_anchors.cmake; do not edit.\n")
string(APPEND text "// The Mozilla root list as Debian's ca-certificates package ${version} ships it in\n")
string(APPEND text "// ${ROOTS_DIR}: ${count} root certificates.\n")
string(APPEND text "#include \"siteinfo/builtin_trust_anchors.h\"\n\nnamespace kv::siteinfo {\n\n")
string(APPEND text "const char kBuiltinRootsSource[] = \"ca-certificates ${version}\";\n\n")
string(APPEND text "const std::string_view kBuiltinRoots[] = {\n")
foreach(root IN LISTS roots)
  get_filename_component(name ${root} NAME)
  file(READ ${root} pem)
  string(APPEND text "    // ${name}\n    R\"pem(${pem})pem\",\n")
endforeach()
string(APPEND text "};\n\nconst std::size_t kBuiltinRootCount = ${count};\n\n}  // namespace kv::siteinfo\n")

file(WRITE ${OUT} "${text}")
