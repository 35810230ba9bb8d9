# Builds DOS .COM programs: C++ compiled for 16-bit real mode, NASM for the
# interrupt-level code, GNU ld with a linker script that writes a flat binary
# at offset 100h. Sections unused by a program are dropped (--gc-sections).

find_program(KOVA_DOS_CXX NAMES clang++ clang++-14 REQUIRED)
find_program(KOVA_NASM NAMES nasm REQUIRED)
find_program(KOVA_LD NAMES ld.bfd ld REQUIRED)
find_program(KOVA_OBJCOPY NAMES objcopy REQUIRED)

set(KOVA_DOS_CXXFLAGS
  -m16 -march=i386 -Oz -std=c++17 -mstack-alignment=4 -mregparm=3
  -ffreestanding -fno-exceptions -fno-rtti -fno-pic -fno-asynchronous-unwind-tables
  -fno-stack-protector -fno-builtin -nostdlib -ffunction-sections -fdata-sections
  -fno-threadsafe-statics -fno-jump-tables
  -Wall -Wextra -Werror -Wno-gnu-anonymous-struct -Wno-nested-anon-types
  -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_SOURCE_DIR} -I${CMAKE_BINARY_DIR}/gen)
# Every NASM warning, and each one an error, as -Werror does for the C++.
set(KOVA_NASM_WARNINGS -w+all -Werror)
set(KOVA_DOS_NASMFLAGS -f elf32 ${KOVA_NASM_WARNINGS} -I${CMAKE_SOURCE_DIR}/src/ -I${CMAKE_BINARY_DIR}/dosobj/)
set(KOVA_LINKER_SCRIPT ${CMAKE_SOURCE_DIR}/src/rt/com.ld)
set(KOVA_OBJ_DIR ${CMAKE_BINARY_DIR}/dosobj)

# kova_dos_objects(<out-var> <source>...): one object per C++ or NASM source.
function(kova_dos_objects out)
  set(objs)
  foreach(src ${ARGN})
    get_filename_component(abs ${src} ABSOLUTE)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${abs})
    set(obj ${KOVA_OBJ_DIR}/${rel}.o)
    get_filename_component(objdir ${obj} DIRECTORY)
    if(abs MATCHES "\\.asm$")
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
        COMMAND ${KOVA_NASM} ${KOVA_DOS_NASMFLAGS} -MD ${obj}.d -MT ${obj} -o ${obj} ${abs}
        DEPENDS ${abs}
        DEPFILE ${obj}.d
        COMMENT "NASM ${rel}" VERBATIM)
    else()
      add_custom_command(OUTPUT ${obj}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${objdir}
        COMMAND ${KOVA_DOS_CXX} ${KOVA_DOS_CXXFLAGS} -MD -MF ${obj}.d -MT ${obj} -c ${abs} -o ${obj}
        DEPENDS ${abs}
        DEPFILE ${obj}.d
        COMMENT "DOS C++ ${rel}" VERBATIM)
    endif()
    list(APPEND objs ${obj})
  endforeach()
  set(${out} ${objs} PARENT_SCOPE)
endfunction()

# kova_dos_program(<NAME> SOURCES <src>... [OBJECTS <obj>...] [LINK_FLAGS <flag>...]): writes
# ${CMAKE_BINARY_DIR}/<NAME>.COM, and in dosobj/ the linked ELF image (for its
# symbols) and the link map. Unused sections are dropped while linking to ELF;
# the flat binary is taken from that image.
function(kova_dos_program name)
  cmake_parse_arguments(P "" "" "SOURCES;OBJECTS;LINK_FLAGS" ${ARGN})
  kova_dos_objects(own ${P_SOURCES})
  set(out ${CMAKE_BINARY_DIR}/${name}.COM)
  set(elf ${KOVA_OBJ_DIR}/${name}.elf)
  add_custom_command(OUTPUT ${out}
    COMMAND ${KOVA_LD} -m elf_i386 ${P_LINK_FLAGS} -T ${KOVA_LINKER_SCRIPT} --gc-sections
            --no-warn-rwx-segments -Map ${KOVA_OBJ_DIR}/${name}.map -o ${elf} ${own} ${P_OBJECTS}
    COMMAND ${KOVA_OBJCOPY} -O binary ${elf} ${out}
    DEPENDS ${own} ${P_OBJECTS} ${KOVA_LINKER_SCRIPT}
    COMMENT "Linking ${name}.COM" VERBATIM)
  add_custom_target(dos_${name} ALL DEPENDS ${out})
  foreach(objects dos_objects dos_kit_objects)
    if(TARGET ${objects})
      add_dependencies(dos_${name} ${objects})
    endif()
  endforeach()
endfunction()
