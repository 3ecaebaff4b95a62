@echo off
rem Friday batch, chosen by kav
echo Today is Friday.
