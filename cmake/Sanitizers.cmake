# PENVARA_SANITIZE=address,undefined (or thread) builds everything with those sanitizers, for a second
# build folder that runs the C++ tests; a sanitizer finding ends the test with a failure.
set(PENVARA_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread; empty for none")
if(PENVARA_SANITIZE)
  if(NOT PENVARA_SANITIZE MATCHES "^(address,undefined|undefined,address|address|undefined|thread)$")
    message(FATAL_ERROR "PENVARA_SANITIZE is address,undefined, address, undefined or thread, not ${PENVARA_SANITIZE}")
  endif()
  add_compile_options(-fsanitize=${PENVARA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${PENVARA_SANITIZE})
endif()
