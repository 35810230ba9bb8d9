/* A DOS .COM image: one segment, code from offset 100h. The pop-up's stack
   follows the uninitialised data; above it lie the start-up code, the
   start-up stack and the heap. */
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
    __code_end = .;
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    /* The resident stack, used only by pop-ups: twice what the deepest
       pop-up measured uses (362 bytes, on the emulated PC and on every
       peer). It ends on a paragraph, so that the part kept ends exactly at
       its top. */
    __stack_bottom = ALIGN(2);
    __stack_top = ALIGN(__stack_bottom + 768, 16);
    . = __stack_top;
    /* Start-up only: in the file, but above what stays resident. */
    .startup : {
        *(.startup_text)
        *(.startup_rodata)
        *(.startup_data)
    }
    /* The stack of the start-up, which is not kept either: the pop-ups' own
       stack stays untouched until the first pop-up. */
    __startup_stack_bottom = ALIGN(2);
    __startup_stack_top = ALIGN(__startup_stack_bottom + 2048, 16);
    __startup_end = __startup_stack_top;
    /* The heap starts just above the resident stack, over the start-up code
       and stack, which are not used once the heap is (the program allocates
       nothing before it goes resident). Test programs, which use the heap
       and start-up code in any order, put it above the start-up instead. */
    __heap_start = DEFINED(__heap_above_startup) ? __startup_end : __stack_top;
    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.debug*) }
}
