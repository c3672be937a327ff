/* The DOS program as a small-model .EXE: a 32-byte header, the code segment
   (offsets from 0), then the data segment (offsets from 0 again): constant
   and initialised data in the file, static zeroed data, heap and stack
   behind it, up to 64 KB as DOS gives it, DS = ES = SS. No relocations: the start-up code
   takes its segments from what DOS loaded. The linker writes ELF, from
   which objcopy takes the image. */
ENTRY(_start)

/* The start-up's checks as they are on a real PC; a test image links other
   values (--defsym) to make the processor's or DOS's check fail. */
PROVIDE(duvor_start_flags_stuck = 0);
PROVIDE(duvor_start_flags_free = 0x7000);
PROVIDE(duvor_start_dos_less = 0);

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                         /* "MZ" */
    SHORT(duvor_file_size % 512)          /* bytes in the last page */
    SHORT((duvor_file_size + 511) / 512)  /* pages */
    SHORT(0)                              /* relocations */
    SHORT(2)                              /* header paragraphs */
    SHORT(duvor_least_paragraphs)         /* least memory behind the image */
    SHORT(duvor_extra_paragraphs)         /* most: the data segment's 64 KB */
    SHORT(duvor_data_paragraph)           /* SS, from the image's start */
    SHORT(duvor_least_top)                /* SP, in the least memory */
    SHORT(0)                              /* checksum */
    SHORT(_start)                         /* IP */
    SHORT(0)                              /* CS */
    SHORT(0x1C)                           /* relocation table */
    SHORT(0)                              /* overlay */
    LONG(0)
  }

  .text 0 : AT(32)
  {
    *(.text.start)
    *(.text .text.*)
    . = ALIGN(16);
  }
  duvor_code_size = SIZEOF(.text);
  duvor_data_paragraph = duvor_code_size / 16;

  .data 0 : AT(32 + duvor_code_size)
  {
    /* Nothing lives at offset 0, which is the null pointer. */
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
    . = ALIGN(16);
  }
  duvor_data_size = SIZEOF(.data);

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(2);
    __bss_end = .;
  }

  duvor_file_size = 32 + duvor_code_size + duvor_data_size;
  duvor_file_paragraphs = duvor_file_size / 16;
  duvor_extra_paragraphs = (0x10000 - duvor_data_size) / 16;
  /* The least: the static data, a little heap and the stack's 6 KB reserve
     (platform/dos/runtime.h), so that the start-up and a fatal stop always
     have their stack; the start-up moves the stack to the top of what DOS
     gave. */
  duvor_least_top = ALIGN(__bss_end, 16) + 0x200 + 0x1800 + 0x10;
  duvor_least_paragraphs = (duvor_least_top + 0x10 - duvor_data_size) / 16;

  ASSERT(duvor_code_size <= 0x10000, "the code does not fit its 64 KB segment")
  ASSERT(__bss_end <= 0xA000, "static data leaves too little room for heap and stack")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.fini_array*) *(.dtors*) }
}
