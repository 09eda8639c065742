"""The interface-definition compiler: reads .idl files and writes C++."""
