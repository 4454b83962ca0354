// cpuStep without the data-sheet count: the processor's instruction file compiled once more for
// this benchmark alone (uncounted_step.cpp), so that the count's cost can be measured. The
// program never runs it.
#pragma once

namespace tesk {

void cpuStepUncounted();

} // namespace tesk
