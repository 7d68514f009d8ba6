/*
 * Hands control to Application::run and exits with its result.
 */
#include "app/application.h"

int main(int argc, char **argv)
{
    return Application::run(argc, argv);
}
