# One INTERFACE target that every target of the project links: strict Qt defines and warnings.
add_library(yh_options INTERFACE)
target_compile_definitions(yh_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_URL_CAST_FROM_STRING
  QT_STRICT_ITERATORS
  QT_NO_FOREACH
  QT_NO_KEYWORDS
  QT_DISABLE_DEPRECATED_UP_TO=0x060000
)
target_compile_options(yh_options INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wcast-align
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  -Wno-missing-field-initializers
  $<$<BOOL:${YH_WERROR}>:-Werror>
)

# Pictures of the forms (forms/images/NAME...) compiled into TARGET as the resource NAME, each
# reached as ":/images/NAME" whatever the folder of the target.
#   yh_add_form_images(TARGET RESOURCE-NAME IMAGE...)
function(yh_add_form_images target resource)
  list(TRANSFORM ARGN PREPEND "${PROJECT_SOURCE_DIR}/forms/images/" OUTPUT_VARIABLE files)
  qt_add_resources(${target} "${resource}" PREFIX "/" BASE "${PROJECT_SOURCE_DIR}/forms" FILES ${files})
endfunction()
