# Builds DUVOR.EXE for real-mode DOS (an 80386 or later, conventional memory
# only) with Debian's clang in its 16-bit mode and lld: a small-model
# .EXE laid out by platform/dos/dos.ld, with the program's own runtime in
# platform/dos/ instead of a C library. libstdc++'s headers come from
# g++-multilib; nothing of it is linked.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(DUVOR_DOS ON)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(DUVOR_DOS_FLAGS
    "--target=i386-linux-gnu -m16 -march=i386 -ffreestanding -fno-pic -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-asynchronous-unwind-tables -fno-unwind-tables -ffunction-sections -fdata-sections -fno-stack-protector -mregparm=3 -flto")
set(CMAKE_C_FLAGS_INIT "${DUVOR_DOS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${DUVOR_DOS_FLAGS}")
# -mregparm=3 passes the first three arguments in registers: a fifth less
# code than pushing them. Everything linked is built here, runtime included.
# -Oz: the smallest code; the sysop image must fit one 64 KB code segment
# (the counting image, with less code, is built with -O2: CMakeLists.txt). -flto
# lets the linker inline and drop across files: about a tenth less code.
set(CMAKE_CXX_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "")
set(CMAKE_C_FLAGS_RELEASE "-Oz -DNDEBUG" CACHE STRING "")

# The image: lld lays out the .EXE (header included) as an ELF file with a
# map beside it; the symbols duvor_code_size and __bss_end say how much code
# and data the program takes. objcopy takes the image (header, code, data)
# out of it: duvor_dos_image names the .EXE. Every image is made in the
# build's top directory, the tests' too.
set(CMAKE_CXX_LINK_EXECUTABLE
    "ld.lld -m elf_i386 -T ${CMAKE_CURRENT_LIST_DIR}/../platform/dos/dos.ld --no-check-sections --gc-sections -Map <TARGET>.map <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
set(CMAKE_EXECUTABLE_SUFFIX .elf)

function(duvor_dos_image target name)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX .elf
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND objcopy -O binary $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/${name}.EXE
                     BYPRODUCTS ${CMAKE_BINARY_DIR}/${name}.EXE VERBATIM)
endfunction()

# DUVOR.EXE from two images: `target`, the counting image that DOS loads,
# and behind it `inner_name`.EXE (from `inner_target`), which the first loads
# for sysop mode. The first is linked with the second's size and sum
# (scripts/dos_images.py sum), as symbols of a script of its own.
function(duvor_dos_two_images target inner_target inner_name name)
  set(script ${CMAKE_BINARY_DIR}/${inner_name}.ld)
  add_custom_command(OUTPUT ${script}
                     COMMAND ${DUVOR_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/dos_images.py sum
                             ${CMAKE_BINARY_DIR}/${inner_name}.EXE ${script}
                     DEPENDS ${inner_target} ${PROJECT_SOURCE_DIR}/scripts/dos_images.py VERBATIM)
  add_custom_target(${inner_target}_sum DEPENDS ${script})
  add_dependencies(${target} ${inner_target}_sum)
  target_link_libraries(${target} PRIVATE ${script})
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX .elf
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND objcopy -O binary $<TARGET_FILE:${target}> ${CMAKE_BINARY_DIR}/${name}.1
                     COMMAND ${DUVOR_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/dos_images.py join
                             ${CMAKE_BINARY_DIR}/${name}.1 ${CMAKE_BINARY_DIR}/${inner_name}.EXE
                             ${CMAKE_BINARY_DIR}/${name}.EXE
                     BYPRODUCTS ${CMAKE_BINARY_DIR}/${name}.EXE ${CMAKE_BINARY_DIR}/${name}.1 VERBATIM)
endfunction()
