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
        /* Command execution: the hand-over, the child, the return. */
        *(.text._Z15ReleaseForChild* .text.unlikely._Z15ReleaseForChild*)
        *(.text._Z12ExecuteChild* .text.unlikely._Z12ExecuteChild*)
        *(.text._Z17ReclaimAfterChild* .text.unlikely._Z17ReclaimAfterChild*)
        /* Texts: the packing for the child and what the end frees. */
        *(.text._Z9PackTexts* .text.unlikely._Z9PackTexts*)
        *(.text._Z15SetTextSpaceEnd* .text.unlikely._Z15SetTextSpaceEnd*)
        *(.text._Z7Consume* .text.unlikely._Z7Consume*)
        *(.text._Z15DropTemporaries* .text.unlikely._Z15DropTemporaries*)
        *(.text._Z11IsTemporary* .text.unlikely._Z11IsTemporary*)
        *(.text._ZN12_GLOBAL__N_114FreeCharacters* .text.unlikely._ZN12_GLOBAL__N_114FreeCharacters*)
        *(.text._ZN12_GLOBAL__N_114TemporaryIndex* .text.unlikely._ZN12_GLOBAL__N_114TemporaryIndex*)
        *(.text._ZN12_GLOBAL__N_110ReadHeader* .text.unlikely._ZN12_GLOBAL__N_110ReadHeader*)
        *(.text._ZN12_GLOBAL__N_111WriteHeader* .text.unlikely._ZN12_GLOBAL__N_111WriteHeader*)
        /* The machine state given back and taken again. */
        *(.text._Z16GiveBackForChild* .text.unlikely._Z16GiveBackForChild*)
        *(.text._Z25TakeBackVectorsAfterChild* .text.unlikely._Z25TakeBackVectorsAfterChild*)
        *(.text._Z35TakeBackHandlersAndMemoryAfterChild* .text.unlikely._Z35TakeBackHandlersAndMemoryAfterChild*)
        *(.text._Z13GiveBackAtEnd* .text.unlikely._Z13GiveBackAtEnd*)
        *(.text._Z20GiveBackFaultVectors* .text.unlikely._Z20GiveBackFaultVectors*)
        *(.text._Z20GiveBackFloatVectors* .text.unlikely._Z20GiveBackFloatVectors*)
        *(.text._Z17SetUpFloatSupport* .text.unlikely._Z17SetUpFloatSupport*)
        *(.text._Z20InstallFaultHandlers* .text.unlikely._Z20InstallFaultHandlers*)
        *(.text._Z14TakeBreakCheck* .text.unlikely._Z14TakeBreakCheck*)
        *(.text._Z17SetDataSegmentEnd* .text.unlikely._Z17SetDataSegmentEnd*)
        *(.text._ZN12_GLOBAL__N_14Take* .text.unlikely._ZN12_GLOBAL__N_14Take*)
        *(.text._ZN12_GLOBAL__N_18GiveBack* .text.unlikely._ZN12_GLOBAL__N_18GiveBack*)
        *(.text._Z13WriteNo87Text* .text.unlikely._Z13WriteNo87Text*)
        *(.text._ZN12_GLOBAL__N_111ResizeBlock* .text.unlikely._ZN12_GLOBAL__N_111ResizeBlock*)
        *(.text._ZN12_GLOBAL__N_126SetKeyboardVectorsForChild* .text.unlikely._ZN12_GLOBAL__N_126SetKeyboardVectorsForChild*)
        *(.text._ZN12_GLOBAL__N_132RestoreKeyboardVectorsAfterChild* .text.unlikely._ZN12_GLOBAL__N_132RestoreKeyboardVectorsAfterChild*)
        *(.text._ZN12_GLOBAL__N_123GiveBackKeyboardVectors* .text.unlikely._ZN12_GLOBAL__N_123GiveBackKeyboardVectors*)
        *(.text._ZN12_GLOBAL__N_116StopFloatSupport* .text.unlikely._ZN12_GLOBAL__N_116StopFloatSupport*)
        *(.text._ZN12_GLOBAL__N_113TakeFloatUnit* .text.unlikely._ZN12_GLOBAL__N_113TakeFloatUnit*)
        *(.text._Z17ResetFloatSupport* .text.unlikely._Z17ResetFloatSupport*)
        *(.text._ZN12_GLOBAL__N_110ReadSpares* .text.unlikely._ZN12_GLOBAL__N_110ReadSpares*)
        *(.text._ZN12_GLOBAL__N_110TakeSpares* .text.unlikely._ZN12_GLOBAL__N_110TakeSpares*)
        *(.text._ZN12_GLOBAL__N_114GiveBackSpares* .text.unlikely._ZN12_GLOBAL__N_114GiveBackSpares*)
        *(.text._ZN12_GLOBAL__N_119ReadKeyboardVectors* .text.unlikely._ZN12_GLOBAL__N_119ReadKeyboardVectors*)
        *(.text._ZN12_GLOBAL__N_120WriteKeyboardVectors* .text.unlikely._ZN12_GLOBAL__N_120WriteKeyboardVectors*)
        *(.text._ZN12_GLOBAL__N_118GiveBackEverything* .text.unlikely._ZN12_GLOBAL__N_118GiveBackEverything*)
        /* The error report and the end. */
        *(.text._Z10RaiseError* .text.unlikely._Z10RaiseError*)
        *(.text._Z10RaiseFatal* .text.unlikely._Z10RaiseFatal*)
        *(.text._Z11ReportError* .text.unlikely._Z11ReportError*)
        *(.text._Z11WriteReport* .text.unlikely._Z11WriteReport*)
        *(.text._Z14WriteKeyPrompt* .text.unlikely._Z14WriteKeyPrompt*)
        *(.text._Z12ReturnCodeOf* .text.unlikely._Z12ReturnCodeOf*)
        *(.text._Z15ProgramCallSite* .text.unlikely._Z15ProgramCallSite*)
        *(.text._ZN12_GLOBAL__N_113InsideRuntime* .text.unlikely._ZN12_GLOBAL__N_113InsideRuntime*)
        *(.text._Z11MessageText* .text.unlikely._Z11MessageText*)
        *(.text._Z15ModuleNameField* .text.unlikely._Z15ModuleNameField*)
        *(.text._Z10EndProgram* .text.unlikely._Z10EndProgram*)
        *(.text._Z11ExitProgram* .text.unlikely._Z11ExitProgram*)
        *(.text._Z10CloseFiles* .text.unlikely._Z10CloseFiles*)
        *(.text._Z20FindEnvironmentValue* .text.unlikely._Z20FindEnvironmentValue*)
        *(.text._ZN12_GLOBAL__N_13Put* .text.unlikely._ZN12_GLOBAL__N_13Put*)
        *(.text._ZN12_GLOBAL__N_110PutLineEnd* .text.unlikely._ZN12_GLOBAL__N_110PutLineEnd*)
        *(.text._ZN12_GLOBAL__N_110PutHexWord* .text.unlikely._ZN12_GLOBAL__N_110PutHexWord*)
        *(.text._ZN12_GLOBAL__N_115EntryStartsWith* .text.unlikely._ZN12_GLOBAL__N_115EntryStartsWith*)
        *(.text._ZN12RuntimeEntryC* .text.unlikely._ZN12RuntimeEntryC*)
        *(.text._ZN12RuntimeEntryD* .text.unlikely._ZN12RuntimeEntryD*)
        *(.text._ZN5entry10FaultTaken* .text.unlikely._ZN5entry10FaultTaken*)
        *(.text._ZN5entry18CriticalErrorTaken* .text.unlikely._ZN5entry18CriticalErrorTaken*)
        *(.text._ZN5entry10BreakTaken* .text.unlikely._ZN5entry10BreakTaken*)
        *(.text.kav_coprocessor_fault* .text.unlikely.kav_coprocessor_fault*)
        /* The stack-probe build's record at the end. */
        *(.text.kav_record_stack_depth)
        /* The console after the child and at the end. */
        *(.text._Z7EndLine* .text.unlikely._Z7EndLine*)
        *(.text._Z10ShowCursor* .text.unlikely._Z10ShowCursor*)
        *(.text._Z12ResyncCursor* .text.unlikely._Z12ResyncCursor*)
        *(.text._Z14RestoreConsole* .text.unlikely._Z14RestoreConsole*)
        *(.text._Z7NextRow* .text.unlikely._Z7NextRow*)
        *(.text._Z7PutText* .text.unlikely._Z7PutText*)
        *(.text._Z8MakeRoom* .text.unlikely._Z8MakeRoom*)
        *(.text._ZN12_GLOBAL__N_114ScrollTextArea* .text.unlikely._ZN12_GLOBAL__N_114ScrollTextArea*)
        *(.text._ZN12_GLOBAL__N_120BeginScreenOperation* .text.unlikely._ZN12_GLOBAL__N_120BeginScreenOperation*)
        *(.text._ZN12_GLOBAL__N_111PlaceCursor* .text.unlikely._ZN12_GLOBAL__N_111PlaceCursor*)
        *(.text._ZN12_GLOBAL__N_113ScreenLineEnd* .text.unlikely._ZN12_GLOBAL__N_113ScreenLineEnd*)
        *(.text._ZN12_GLOBAL__N_110Redirected* .text.unlikely._ZN12_GLOBAL__N_110Redirected*)
        /* The platform's services that these use. */
        *(.text._ZN3dos* .text.unlikely._ZN3dos*)
        *(.text._ZN7machine* .text.unlikely._ZN7machine*)
        *(.text._ZN7dosplat* .text.unlikely._ZN7dosplat*)
        *(.text._ZN4bios12GetVideoMode* .text.unlikely._ZN4bios12GetVideoMode*)
        *(.text._ZN4bios12SetVideoMode* .text.unlikely._ZN4bios12SetVideoMode*)
        *(.text._ZN12_GLOBAL__N_111EgaOrBetter* .text.unlikely._ZN12_GLOBAL__N_111EgaOrBetter*)
        *(.text._ZN12_GLOBAL__N_111TextSegment* .text.unlikely._ZN12_GLOBAL__N_111TextSegment*)
        *(.text._ZN4bios9GetCursor* .text.unlikely._ZN4bios9GetCursor*)
        *(.text._ZN4bios17SetCursorPosition* .text.unlikely._ZN4bios17SetCursorPosition*)
        *(.text._ZN4bios14SetCursorShape* .text.unlikely._ZN4bios14SetCursorShape*)
        *(.text._ZN4bios8ScrollUp* .text.unlikely._ZN4bios8ScrollUp*)
        *(.text._ZN4bios16GetEquipmentWord* .text.unlikely._ZN4bios16GetEquipmentWord*)
        *(.text._ZN4bios16SetEquipmentWord* .text.unlikely._ZN4bios16SetEquipmentWord*)
        *(.text.memcpy* .text.unlikely.memcpy*)
        *(.text.memmove* .text.unlikely.memmove*)
        *(.text.memset* .text.unlikely.memset*)
        *(.text.memcmp* .text.unlikely.memcmp*)
    }
    .bridge : {
        *(.text._Z11RunSelectorv)
        *(.text._Z14RunCommandLineP4Text*)
    }
    /* The constant data that resident code reads (the rest is transient). */
    .rodata : {
        *(.rodata .rodata.*.str1.* .rodata.str*)
        *(.rodata.*PackedMessages*)
        *(.rodata.DayCommandTable .rodata.*LineE)
        *(.rodata.*ComspecDefault* .rodata.*emptyChars* .rodata._ZN5entry* .rodata.CSWTCH*)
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
        *(.text._Z17FillMonthKeyTablev)
        *(.text._Z14ReadDateFieldsv)
        *(.text._Z10DayIndexOfRK10DateFields)
        *(.text._Z15PrintSingleLine6Single*)
        *(.text._Z5Equal6SingleS_*)
        *(.text._Z8SingleOfi*)
        *(.text._Z16BuildCommandTailP4Text*)
        *(.text._Z15FindInterpreterv*)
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
