#pragma once

#include "cloud/cloud_error.h"

// A failure raised by the authentication client, as opposed to one of the database or of any
// other step: only these become the sign-in sentences, everything else the general one.
class AuthError : public cloud::Error {
public:
    explicit AuthError(const cloud::Error &error) : cloud::Error(error) {}
};
