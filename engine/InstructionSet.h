#pragma once

// The x86-64 instruction sets the engine has code paths for. Every path gives bit-identical results
// (same operations in the same order, no fused multiply-adds); the wider ones are only faster.
enum class InstructionSet
{
    portable,  // SSE2: every x86-64 processor
    avx2,
    avx512
};

bool isInstructionSetAvailable (InstructionSet set) noexcept;

// The widest set this processor (and its operating system) runs.
InstructionSet getWidestInstructionSet() noexcept;
