/*
 * Gives the empty e-wallet interface its out-of-line virtual destructor.
 */
#include "COSAPI/API/EWalletAPI.h"

EWalletAPI::~EWalletAPI() = default;
