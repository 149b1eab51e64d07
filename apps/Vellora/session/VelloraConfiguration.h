#pragma once
// The constants the session and the editor size things by.
class VelloraConfiguration {
public:
    static const VelloraConfiguration& currentConfiguration();

    unsigned bilateralFilterIterationCount() const { return 6; }
    // Smaller smoothed copies on GPUs that cannot render half floats.
    unsigned maximalDimensionOfOutput() const;
    unsigned undoQueueSize() const { return 5; }
};
