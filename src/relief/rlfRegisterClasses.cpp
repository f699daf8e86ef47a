#include "relief/rlfRegisterClasses.hpp"

#include "relief/rlfRelief.hpp"
#include "util/utPersistent.hpp"

#include <mutex>

void RegisterReliefClasses()
{
    static std::once_flag once;
    std::call_once(once, [] { utClassRegistry::Instance().Register<rlfRelief>(); });
}
