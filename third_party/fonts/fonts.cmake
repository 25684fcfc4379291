# The web fonts of the internal pages: each entry maps an asset name of the pages to its file
# inside this folder's node_modules, installed from package-lock.json by scripts/setup.
#   include(${PROJECT_SOURCE_DIR}/third_party/fonts/fonts.cmake)
# sets KV_FONTS_DIR (the node_modules folder) and KV_FONT_FILES ("asset=relative/path" pairs).
set(KV_FONTS_DIR "${CMAKE_CURRENT_LIST_DIR}/node_modules")
set(KV_FONT_FILES
  "fonts/inter-latin.woff2=@fontsource-variable/inter/files/inter-latin-wght-normal.woff2"
  "fonts/inter-latin-ext.woff2=@fontsource-variable/inter/files/inter-latin-ext-wght-normal.woff2"
  "fonts/orbitron-latin.woff2=@fontsource-variable/orbitron/files/orbitron-latin-wght-normal.woff2"
  "fonts/space-mono-400.woff2=@fontsource/space-mono/files/space-mono-latin-400-normal.woff2"
  "fonts/space-mono-700.woff2=@fontsource/space-mono/files/space-mono-latin-700-normal.woff2")
