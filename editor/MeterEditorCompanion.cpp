#include "MeterEditor.h"

#include "processor/MeterProcessor.h"

void MeterEditor::setCompanionActive (bool)
{
}
