# Android 15 and later run on devices with 16 KB pages, which load a shared library only when
# every LOAD segment is aligned to at least 16 KB. Every shared library of the project is
# linked so (a 4 KB-page system loads it just as well); LoadAlignment.* checks the built files.
set(LUMIVEX_MAX_PAGE_SIZE 16384)
function(lumivex_page_aligned target)
  target_link_options(${target} PRIVATE -Wl,-z,max-page-size=${LUMIVEX_MAX_PAGE_SIZE}
                      -Wl,-z,common-page-size=${LUMIVEX_MAX_PAGE_SIZE})
endfunction()
