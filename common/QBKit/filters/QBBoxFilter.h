#pragma once
// Plain averaging along each pass: a blur that ignores edges, for the
// defocus tool's copies and the help screens' backgrounds.
#include "common/QBKit/filters/QBSeparableFilter.h"

class QBBoxFilter : public QBSeparableFilter {
public:
    QBBoxFilter();

    void setup() override;
};
