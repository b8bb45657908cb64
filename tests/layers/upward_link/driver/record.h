#pragma once
// A core record declared in the driver layer whose constructor the connection
// layer defines: the headers look fine, the link goes upwards.
struct Record {
    Record();
    int state;
};
int recordState(const Record& record);
