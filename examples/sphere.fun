# A sphere of radius 0.8, u around the axis, v from pole to pole
0.8*cos(u)*cos(v)
0.8*sin(u)*cos(v)
0.8*sin(v)
0.000000
6.283185
-1.570796
1.570796
24
48
