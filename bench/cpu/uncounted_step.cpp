// The instruction file again, with trueCycles left alone and the entry named cpuStepUncounted.
#include "uncounted_step.h"

#define TESK_TRUE_CYCLES 0
#include "cpu/instructions.cpp"
