@echo off
rem Tuesday batch, chosen by kav
echo Today is Tuesday.
