/* A DOS .COM program (the test helpers): one 64 KB segment shared by
   code, data and stack, loaded at offset 100h after the program segment
   prefix. The start-up code comes first, since DOS enters at the first
   byte.

   The link makes an ELF file (unused sections can only be dropped from
   ELF output); objcopy -O binary turns it into the .COM, which is the
   image from 100h on. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .data : {
        *(.data .data.*)
    }
    /* The program has no static constructors: nothing runs before StartUp. */
    .init_array : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not run in a .COM program (the map file names the objects with .init_array)")

    /* Linker-made tables for dynamic linking: a .COM has none. */
    .got : { *(.got .got.plt .igot.plt .iplt) }
    ASSERT(SIZEOF(.got) == 0, "a .COM program cannot hold dynamic-linking tables")

    .bss (NOLOAD) : ALIGN(2) {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }
    __stack_bottom = ALIGN(16);
    __stack_top = __stack_bottom + 2048;
    /* No transient part (KAV.COM's own script, kav.ld, has one). */
    __transient_start = __stack_top;
    __transient_end = __stack_top;
    kav_image_paragraphs = (__stack_top + 15) / 16;
    ASSERT(__stack_top <= 0xFF00, "code, data and stack leave no room in the 64 KB segment")

    /DISCARD/ : {
        *(.rel.*) *(.rela.*) *(.interp) *(.dynamic) *(.dynsym) *(.dynstr) *(.hash)
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*)
    }
}
