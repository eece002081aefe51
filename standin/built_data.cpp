// The built data of this library: the generator's file, linked in as it is.
#include "standin/built_data.h"

#ifndef STANDIN_BUILT_DATA
#error "STANDIN_BUILT_DATA must name the generator's file"
#endif

asm(".pushsection .rodata.kv_standin_data,\"a\",@progbits\n"
    ".balign 16\n"
    ".globl kv_standin_data\n"
    ".hidden kv_standin_data\n"
    "kv_standin_data:\n"
    ".incbin \"" STANDIN_BUILT_DATA
    "\"\n"
    ".globl kv_standin_data_end\n"
    ".hidden kv_standin_data_end\n"
    "kv_standin_data_end:\n"
    ".popsection\n");
