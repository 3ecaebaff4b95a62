/* KAV.COM: one 64 KB segment, loaded at offset 100h after the program
   segment prefix, in two parts the way DOS command interpreters have theirs.

   The resident part at the low end holds what can still run once the
   command interpreter has been started: the program's own stack (lowest,
   at 100h), the zeroed data, then the hand-over and the return, the error
   report, the end, the handlers, the glove box, with all constant data.
   The transient part (start-up, the date, the number reader and
   formatter, floating point, the first output) runs from just above the
   resident data. When the child is to run, the live texts are packed down
   onto it and everything above them goes back to DOS.

   The file holds the entry (.entry) as it runs, at 100h, inside what
   becomes the stack; then the rest of the image packed, which the entry
   unpacks in place from the top down: the packed bytes lie below the
   place of the bytes they become, by the stack's size and the zeroed
   data's at least. cmake/dos-pack.sh makes KAV.COM from this ELF file.

   The link fails when the resident part refers to the transient part. The
   two frames that live through the child, RunSelector's and
   RunCommandLine's (.bridge), are resident and may call into the prelude
   only: the operations that they call before the child starts.

   The link makes an ELF file (unused sections can only be dropped from
   ELF output). */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    /* DOS enters at the first byte. The entry runs at start only, from
       what becomes the stack. */
    .entry : { KEEP(*(.startup)) }
    /* In the file the rest follows packed (cmake/dos-pack.sh). */
    __packed = .;

    /* The program's own stack, from 100h up. */
    __stack_bottom = 0x100;
    __stack_top = __stack_bottom + KAV_STACK_SIZE;
    ASSERT(__packed <= __stack_top, "the entry does not fit the stack's place")

    .bss __stack_top (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }

    .text : {
        /* The glove box, the handler stubs, load-and-execute. */
        *(.text.kav_int* .text.kav_exec .text.kav_handlers)
        /* Code marked KAV_RESIDENT (platform/resident.h). */
        *(.text.resident)
        /* What the compiler may call. */
        *(.text.memcpy* .text.memmove* .text.memset* .text.memcmp*)
    }
    .bridge : {
        /* Code marked KAV_BRIDGE (platform/resident.h). */
        *(.text.bridge)
    }
    /* The constant data that resident code reads (the rest is transient). */
    .rodata : {
        *(.rodata .rodata.*.str1.* .rodata.str*)
        /* Data marked KAV_RESIDENT_DATA, the compiler's switch tables. */
        *(.rodata.resident)
        *(.rodata.CSWTCH*)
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

    /* The operations RunSelector and RunCommandLine call before the child. */
    .prelude : {
        /* Code and data marked KAV_PRELUDE and KAV_PRELUDE_DATA. */
        *(.text.prelude)
        *(.prelude.data)
    }
    .transient : {
        *(.text .text.*)
        *(.rodata.*)
    }
    __resident_start = ADDR(.text);
    __transient_start = ADDR(.prelude);
    __transient_end = ADDR(.transient) + SIZEOF(.transient);
    /* What the entry needs of the block DOS gave: the image, and above it
       room for the stack DOS set up, on which the unpacking runs. */
    kav_start_paragraphs = (__transient_end + 256 + 15) / 16;
    ASSERT(__transient_end <= 0xFF00, "code, data and stack leave no room in the 64 KB segment")


    /DISCARD/ : {
        *(.rel.*) *(.rela.*) *(.interp) *(.dynamic) *(.dynsym) *(.dynstr) *(.hash)
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gnu.*)
    }
}

/* Nothing resident refers to the transient part; the two frames that live
   through the child refer only to the prelude. */
NOCROSSREFS_TO(.prelude .text .rodata .data)
NOCROSSREFS_TO(.transient .text .rodata .data .bridge)
