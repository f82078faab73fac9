/*
 * Keeps its own copy of the presenter's callbacks; null swaps in one with every callback unset.
 */
#include "Platform/Services/ServiceScreens.h"

namespace
{
ServiceScreenPresenter gPresenter;
}

void SetServiceScreenPresenter(const ServiceScreenPresenter* presenter)
{
    gPresenter = presenter != nullptr ? *presenter : ServiceScreenPresenter();
}

const ServiceScreenPresenter& GetServiceScreenPresenter()
{
    return gPresenter;
}
