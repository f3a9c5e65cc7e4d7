#include "gaudio.h"

void gaudio_Init() {}
void gaudio_Cleanup() {}
