/*
 * Hands start-up to wxWidgets, which creates the application object and runs it.
 */
#include "marlstone_app.h"

wxIMPLEMENT_APP(marl::Marlstone);
