# Installs the build into a fresh prefix, builds a small program against the
# installed Cryvex through find_package and runs it.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DCXX=... [-DSAN_FLAGS=...]
#         [-DGENERATOR=...] -P installtest.cmake
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}\n${err}")
  endif()
  message(STATUS "${out}")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# What another program needs, and nothing of the inside.
foreach(f lib/libCryvex.so lib/libCryvex.so.1 include/Cryvex/KMSClient/kmsclient.h
          include/Cryvex/KMSClient/dataoutputvkmanagerclient.h lib/cmake/Cryvex/CryvexConfig.cmake
          lib/cmake/Cryvex/CryvexConfigVersion.cmake)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
file(GLOB_RECURSE inner RELATIVE ${prefix} ${prefix}/include/*kmip* ${prefix}/include/*ttlv* ${prefix}/lib/*zarqel*)
if(inner)
  message(FATAL_ERROR "internal files installed: ${inner}")
endif()

# A client certificate and key for the login call.
run(openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1
  -subj /CN=consumer -keyout ${WORK_DIR}/client.key -out ${WORK_DIR}/client.pem)

set(flags "")
if(SAN_FLAGS)
  set(flags "-DCMAKE_CXX_FLAGS=${SAN_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${SAN_FLAGS}")
endif()
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer -G ${GENERATOR}
  -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Debug ${flags})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer)
run(${WORK_DIR}/consumer/cryvex_consumer ${WORK_DIR}/client.pem ${WORK_DIR}/client.key)
