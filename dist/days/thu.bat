@echo off
rem Thursday batch, chosen by kav
echo Today is Thursday.
