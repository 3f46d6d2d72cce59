# Copies what the program ships (fonts, icon font, logos, licences) into the data folder beside
# the executables. The npm packages are installed by scripts/setup.sh from the lockfile.
set(BRISKO_DATA_DIR ${CMAKE_BINARY_DIR}/bin/data)
set(_npm ${PROJECT_SOURCE_DIR}/assets/npm/node_modules)
set(_jakarta ${_npm}/@fontsource/plus-jakarta-sans)
set(_lucide ${_npm}/lucide-static)
set(_jetbrains /usr/share/fonts/truetype/jetbrains-mono)

if(NOT EXISTS ${_jakarta}/files OR NOT EXISTS ${_lucide}/font/lucide.ttf)
  message(FATAL_ERROR "Asset packages are missing: run scripts/setup.sh first.")
endif()
if(NOT EXISTS ${_jetbrains}/JetBrainsMono-Regular.ttf)
  message(FATAL_ERROR "JetBrains Mono is missing (Debian package fonts-jetbrains-mono): run scripts/setup.sh first.")
endif()

function(_brisko_ship src dest)
  configure_file(${src} ${BRISKO_DATA_DIR}/${dest} COPYONLY)
endfunction()

# Only the latin subset: Qt keeps one file per family and weight, and the latin-ext file has no
# basic letters or digits, so shipping both can leave a weight drawing with another font.
# Shipped as TrueType, decompressed here from the package's WOFF2 (the same outlines and the same
# pixels): every start opens each face twice, and a WOFF2 face is Brotli-decompressed each time.
find_program(WOFF2_DECOMPRESS woff2_decompress)
if(NOT WOFF2_DECOMPRESS)
  message(FATAL_ERROR "woff2_decompress is missing (Debian package woff2): run scripts/setup.sh first.")
endif()
foreach(weight 400 500 600 700 800)
  set(_name plus-jakarta-sans-latin-${weight}-normal)
  set(_src ${_jakarta}/files/${_name}.woff2)
  set(_dst ${BRISKO_DATA_DIR}/fonts/${_name}.ttf)
  if(NOT EXISTS ${_dst} OR ${_src} IS_NEWER_THAN ${_dst})
    # The tool writes <name>.ttf beside its input: it works on a copy in the build tree.
    set(_work ${CMAKE_BINARY_DIR}/woff2)
    configure_file(${_src} ${_work}/${_name}.woff2 COPYONLY)
    execute_process(COMMAND ${WOFF2_DECOMPRESS} ${_work}/${_name}.woff2
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0 OR NOT EXISTS ${_work}/${_name}.ttf)
      message(FATAL_ERROR "woff2_decompress could not decompress ${_src}: ${_err}")
    endif()
    file(COPY ${_work}/${_name}.ttf DESTINATION ${BRISKO_DATA_DIR}/fonts)
  endif()
endforeach()
# Earlier builds shipped the compressed files (or the latin-ext subset); registered beside the
# TrueType ones they would be a second copy of each face.
file(GLOB _stale ${BRISKO_DATA_DIR}/fonts/plus-jakarta-sans-latin-ext-* ${BRISKO_DATA_DIR}/fonts/plus-jakarta-sans-*.woff2)
if(_stale)
  file(REMOVE ${_stale})
endif()
_brisko_ship(${_jakarta}/LICENSE fonts/PlusJakartaSans-LICENSE.txt)

foreach(face Regular Medium SemiBold Bold)
  _brisko_ship(${_jetbrains}/JetBrainsMono-${face}.ttf fonts/JetBrainsMono-${face}.ttf)
endforeach()
_brisko_ship(/usr/share/doc/fonts-jetbrains-mono/copyright fonts/JetBrainsMono-LICENSE.txt)

# The studio's 13 overlay families: the latin file of every weight each family has (upright only),
# with its licence. They live apart from fonts/ and are registered when the studio first paints.
set(_studio_fonts inter montserrat poppins dm-sans space-grotesk raleway oswald bebas-neue anton
    archivo-black playfair-display lora dm-serif-display)
foreach(pkg ${_studio_fonts})
  set(_dir ${_npm}/@fontsource/${pkg})
  if(NOT EXISTS ${_dir}/files)
    message(FATAL_ERROR "Asset package @fontsource/${pkg} is missing: run scripts/setup.sh first.")
  endif()
  file(GLOB _files ${_dir}/files/${pkg}-latin-*-normal.woff2)
  foreach(_f ${_files})
    get_filename_component(_name ${_f} NAME)
    if(NOT _name MATCHES "-latin-ext-")
      _brisko_ship(${_f} studio-fonts/${_name})
    endif()
  endforeach()
  _brisko_ship(${_dir}/LICENSE studio-fonts/${pkg}-LICENSE.txt)
endforeach()

_brisko_ship(${_lucide}/font/lucide.ttf icons/lucide.ttf)
_brisko_ship(${_lucide}/font/codepoints.json icons/codepoints.json)
_brisko_ship(${_lucide}/LICENSE icons/lucide-LICENSE.txt)

# Our own artwork (platform logos and the like) lives in assets/images.
file(GLOB_RECURSE _own_images CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/images/*)
foreach(img ${_own_images})
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/assets ${img})
  _brisko_ship(${img} ${_rel})
endforeach()
