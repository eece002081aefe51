// The keyword job interface as the library's own code sees it: the public C
// header, and the export and layout helpers its definitions use.
#pragma once

#include "api/libkv418t.h"
#include "platform/ilp32.h"
