// The test application and loopback server of the platform service tests.
#include "../services/servicestest.cpp"
