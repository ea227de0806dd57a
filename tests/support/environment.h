// Setting the tests' own environment, on every system the tests run on.
#ifndef TOVREK_TEST_SUPPORT_ENVIRONMENT_H
#define TOVREK_TEST_SUPPORT_ENVIRONMENT_H

// Sets the variable to value, or removes it when value is nullptr.
void set_environment(const char *name, const char *value);

#endif
