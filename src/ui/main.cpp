// lumora: the desktop program.
#include "ui/LumoraApplication.hpp"

int main(int argc, char** argv)
{
    LumoraApplication application(argc, argv);
    application.StartUp();
    return application.exec();
}
