/*
 * One configuration per process, built on the first call; the output limit is 512 when
 * hasPreSGX543GPU reports true, otherwise 1024.
 */
#include "apps/Vellora/session/VelloraConfiguration.h"

#include "common/QBKit/device/QBDevice.h"

const VelloraConfiguration& VelloraConfiguration::currentConfiguration()
{
    static const VelloraConfiguration configuration;
    return configuration;
}

unsigned VelloraConfiguration::maximalDimensionOfOutput() const
{
    return QBDevice::currentDevice().hasPreSGX543GPU() ? 512 : 1024;
}
