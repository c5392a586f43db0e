# A Moebius band: a segment turned half a turn while it goes once around
(0.7+v*cos(u/2))*cos(u)
(0.7+v*cos(u/2))*sin(u)
v*sin(u/2)
0.000000
6.283185
-0.300000
0.300000
30
60
