#include "ghttp.h"

void ghttp_Init() {}
void ghttp_Cleanup() {}
