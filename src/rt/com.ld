/* A DOS .COM image: one segment, code from offset 100h. The stack follows
   the uninitialised data; above it lie the start-up code and the heap. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.entry))
        *(.text.resident .text.resident.*)
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    . = ALIGN(16);
    __stack_bottom = .;
    . += 2048;
    __stack_top = .;
    /* Start-up only: in the file, but above what stays resident. */
    .startup : {
        *(.startup_text)
        *(.startup_rodata)
        *(.startup_data)
    }
    . = ALIGN(16);
    __startup_end = .;
    /* The heap starts just above the stack, over the start-up code, which
       is not used once the heap is (the program allocates nothing before it
       goes resident). Test programs, which use the heap and start-up code
       in any order, put it above the start-up code instead. */
    __heap_start = DEFINED(__heap_above_startup) ? __startup_end : __stack_top;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
