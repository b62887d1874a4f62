// SPDX-License-Identifier: MIT
// A shared object of neither plug-in interface, such as a plug-in folder may hold beside them.
extern "C" int qel_test_not_a_plugin()
{
    return 1;
}
