#include "../driver/record.h"

Record::Record() : state(1) {}

// A use of the layer below, which the check must let through.
int openedRecordState(const Record& record) { return recordState(record) + 1; }
