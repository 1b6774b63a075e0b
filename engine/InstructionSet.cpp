#include "InstructionSet.h"

bool isInstructionSetAvailable (InstructionSet set) noexcept
{
    // Safe even from a static constructor that runs before the run-time library's own set-up; the
    // checks include the operating system's support for the wider registers.
    __builtin_cpu_init();

    switch (set)
    {
        case InstructionSet::portable: return true;
        case InstructionSet::avx2: return __builtin_cpu_supports ("avx2");
        case InstructionSet::avx512: return __builtin_cpu_supports ("avx512f");
    }

    return false;
}

InstructionSet getWidestInstructionSet() noexcept
{
    if (isInstructionSetAvailable (InstructionSet::avx512))
        return InstructionSet::avx512;

    if (isInstructionSetAvailable (InstructionSet::avx2))
        return InstructionSet::avx2;

    return InstructionSet::portable;
}
