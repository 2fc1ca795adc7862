/*
 * Defines only the virtual ReaderAPI destructor; every reader operation stays pure virtual.
 */
#include "COSAPI/API/ReaderAPI.h"

ReaderAPI::~ReaderAPI() = default;
